#!/usr/bin/python3
"""Writes small ONNX models for the OCR tests.

Usage: onnx_test_models.py KIND OUT_PATH
Needs Debian's python3-onnx, so call it with /usr/bin/python3.
"""
import sys

import onnx
from onnx import TensorProto, helper


def probs_model(opset, output_name="probabilities_x", extra_opsets=(), outputs=1, named=True):
    # x [N, T, C] -> Softmax over the class axis: the shape of a CTC model's output.
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", "C"])
    nodes = [helper.make_node("Softmax", ["x"], [output_name], axis=2)]
    outs = [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, ["N", "T", "C"])]
    if outputs == 2:
        nodes.append(helper.make_node("Identity", ["x"], ["second_output"]))
        outs.append(helper.make_tensor_value_info("second_output", TensorProto.FLOAT, ["N", "T", "C"]))
    graph = helper.make_graph(nodes, "probs", [x], outs)
    if not named:
        graph.output[0].ClearField("name")
    imports = [helper.make_opsetid("", opset)] + [helper.make_opsetid(d, v) for d, v in extra_opsets]
    model = helper.make_model(graph, opset_imports=imports, producer_name="marl-tests")
    model.ir_version = 8
    return model


def image_model(kind):
    # x [N, 3, 48, W] like the recognition model, with outputs of the wrong form.
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 3, 48, "W"])
    if kind == "rank4":
        # ArgMax over axis 2 of a 4-d tensor leaves three dimensions.
        nodes = [helper.make_node("Identity", ["x"], ["y"])]
        out = helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", 3, 48, "W"])
        inits = []
    else:
        # Keeps only the first crop of the batch: [1, 144, W].
        inits = [
            helper.make_tensor("starts", TensorProto.INT64, [1], [0]),
            helper.make_tensor("ends", TensorProto.INT64, [1], [1]),
            helper.make_tensor("axes", TensorProto.INT64, [1], [0]),
            helper.make_tensor("shape", TensorProto.INT64, [3], [1, 144, -1]),
        ]
        nodes = [
            helper.make_node("Slice", ["x", "starts", "ends", "axes"], ["first"]),
            helper.make_node("Reshape", ["first", "shape"], ["y"]),
        ]
        out = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 144, "W"])
    graph = helper.make_graph(nodes, "shapes", [x], [out], initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    return model


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "opset17":
        model = probs_model(17)
    elif kind == "opset18":
        model = probs_model(18)
    elif kind == "custom_domain":
        model = probs_model(17, extra_opsets=[("com.example", 1)])
    elif kind == "two_outputs":
        model = probs_model(17, outputs=2)
    elif kind == "nameless_output":
        model = probs_model(17, named=False)
    elif kind == "long_name":
        model = probs_model(17, output_name="p" * 200)
    elif kind in ("rank4", "first_row_only"):
        model = image_model(kind)
    else:
        sys.exit("unknown kind " + kind)
    onnx.save(model, out)


if __name__ == "__main__":
    main()
