#!/usr/bin/python3
"""Writes a small model of the PP-DocLayout export form for the figure tests.

Usage: layout_test_model.py OUT_PATH

Inputs "image" [N, 3, H, W], "im_shape" [N, 2] and "scale_factor" [N, 2]
(float). Output "fetch_name_0" [5, 6]: rows of class id, score, x0, y0, x1,
y1 in the pixels of the original image, that is fixed boxes in input pixels
divided by the scale factors (x by the second, y by the first):
  table (8)   0.90  (48, 48)-(240, 240)
  text (2)    0.95  (0, 0)-(480, 100)
  chart (18)  0.30  (0, 0)-(10, 10)          (under the score cut)
  chart (18)  0.80  (240, 240)-(480, 480)
  image (1)   mean of the image input, (0, 0)-(480, 480)
and "fetch_name_1" [1] int32, the row count.
Needs Debian's python3-onnx and numpy, so call it with /usr/bin/python3.
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def main():
    out = sys.argv[1]
    fixed = np.array([[8, 0.90, 48, 48, 240, 240],
                      [2, 0.95, 0, 0, 480, 100],
                      [18, 0.30, 0, 0, 10, 10],
                      [18, 0.80, 240, 240, 480, 480]], dtype=np.float32)
    inits = [numpy_helper.from_array(fixed, "fixed"),
             numpy_helper.from_array(np.array([[1.0]], dtype=np.float32), "image_class"),
             numpy_helper.from_array(np.array([[0, 0, 480, 480]], dtype=np.float32), "image_box"),
             numpy_helper.from_array(np.array([[1.0, 1.0]], dtype=np.float32), "ones"),
             numpy_helper.from_array(np.array([1, 1], dtype=np.int64), "shape11"),
             numpy_helper.from_array(np.array([0], dtype=np.int64), "s0"),
             numpy_helper.from_array(np.array([1], dtype=np.int64), "s1"),
             numpy_helper.from_array(np.array([2], dtype=np.int64), "s2"),
             numpy_helper.from_array(np.array([5], dtype=np.int32), "count")]
    nodes = [
        helper.make_node("ReduceMean", ["image"], ["mean4"], keepdims=1),
        helper.make_node("Reshape", ["mean4", "shape11"], ["mean"]),
        helper.make_node("Concat", ["image_class", "mean", "image_box"], ["image_row"], axis=1),
        helper.make_node("Concat", ["fixed", "image_row"], ["rows"], axis=0),
        # divisor [1, 1, sx, sy, sx, sy] from scale_factor [sy, sx]
        helper.make_node("Slice", ["scale_factor", "s0", "s1", "s1"], ["sy"]),
        helper.make_node("Slice", ["scale_factor", "s1", "s2", "s1"], ["sx"]),
        helper.make_node("Concat", ["ones", "sx", "sy", "sx", "sy"], ["divisor"], axis=1),
        helper.make_node("Div", ["rows", "divisor"], ["fetch_name_0"]),
        helper.make_node("Identity", ["count"], ["fetch_name_1"]),
        helper.make_node("Identity", ["im_shape"], ["unused_shape"]),
    ]
    inputs = [helper.make_tensor_value_info("image", TensorProto.FLOAT, ["N", 3, "H", "W"]),
              helper.make_tensor_value_info("im_shape", TensorProto.FLOAT, ["N", 2]),
              helper.make_tensor_value_info("scale_factor", TensorProto.FLOAT, ["N", 2])]
    outputs = [helper.make_tensor_value_info("fetch_name_0", TensorProto.FLOAT, [5, 6]),
               helper.make_tensor_value_info("fetch_name_1", TensorProto.INT32, [1]),
               helper.make_tensor_value_info("unused_shape", TensorProto.FLOAT, ["N", 2])]
    graph = helper.make_graph(nodes, "tiny_layout", inputs, outputs, initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="marl-tests")
    model.ir_version = 8
    onnx.save_model(model, out)


if __name__ == "__main__":
    main()
